object Form1: TForm1
  Left = 0
  Top = 0
  Caption = 'Form1'
  ClientHeight = 300
  ClientWidth = 400
  object Conn1: TJexConnection
    Left = 24
    Top = 16
  end
  object Query1: TJexQuery
    Connection = Conn1
    FieldDefs = <
      item
        Name = 'ID'
        DataType = ftInteger
      end
      item
        Name = 'POINTS'
        DataType = ftArray
        Size = 2
        ChildDefs = <
          item
            Name = 'POINTS'
            DataType = ftADT
            ChildDefs = <
              item
                Name = 'X'
                DataType = ftInteger
              end
              item
                Name = 'Y'
                DataType = ftFloat
              end>
          end>
      end
      item
        Name = 'ADDR'
        DataType = ftADT
        ChildDefs = <
          item
            Name = 'CITY'
            DataType = ftString
            Size = 10
          end>
      end>
    Left = 88
    Top = 16
  end
  object Query2: TJexQuery
    Connection = Conn1
    FieldDefs = <
      item
        Name = 'ID'
        DataType = ftInteger
      end
      item
        Name = 'TITLE'
        DataType = ftString
        Size = 20
      end
      item
        Name = 'PRICE'
        DataType = ftFloat
      end>
    Left = 152
    Top = 16
    object Query2ID: TIntegerField
      FieldName = 'ID'
    end
  end
  object Query3: TJexQuery
    Left = 216
    Top = 16
  end
  object SQL1: TJexSQL
    Connection = Conn1
    Left = 280
    Top = 16
  end
  object DataSource9: TDataSource
    Left = 24
    Top = 80
  end
  object Label1: TLabel
    Left = 24
    Top = 140
    Caption = 'Label1'
  end
end
