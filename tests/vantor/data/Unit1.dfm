object Form1: TForm1
  Left = 0
  Top = 0
  Caption = 'Customers'
  ClientHeight = 300
  ClientWidth = 400
  object Conn1: TJexConnection
    Database = 'customers.fdb'
    LoginPrompt = False
    Left = 24
    Top = 16
  end
  object Query1: TJexQuery
    Connection = Conn1
    SQL.Strings = (
      'select ID, NAME, ADDR, PHONES from CUSTOMER')
    FieldDefs = <
      item
        Name = 'ID'
        DataType = ftInteger
        Attributes = [faRequired]
      end
      item
        Name = 'NAME'
        DataType = ftString
        Size = 40
      end
      item
        Name = 'ADDR'
        DataType = ftADT
        ChildDefs = <
          item
            Name = 'STREET'
            DataType = ftString
            Size = 30
          end
          item
            Name = 'CITY'
            DataType = ftString
            Size = 20
          end>
      end
      item
        Name = 'PHONES'
        DataType = ftArray
        Size = 2
        ChildDefs = <
          item
            Name = 'PHONES[0]'
            DataType = ftADT
            Attributes = [faUnNamed]
            ChildDefs = <
              item
                Name = 'KIND'
                DataType = ftString
                Size = 10
              end
              item
                Name = 'NUMBER'
                DataType = ftString
                Size = 20
              end>
          end
          item
            Name = 'PHONES[1]'
            DataType = ftADT
            Attributes = [faUnNamed]
            ChildDefs = <
              item
                Name = 'KIND'
                DataType = ftString
                Size = 10
              end
              item
                Name = 'NUMBER'
                DataType = ftString
                Size = 20
              end>
          end>
      end>
    Left = 80
    Top = 16
  end
  object DataSource1: TJexDataSource
    DataSet = Query1
    Left = 136
    Top = 16
  end
  object Query2: TJexQuery
    MasterSource = DataSource1
    SQL.Strings = (
      'select ID, AMOUNT from ORDERS'
      'where CUSTOMER_ID = :ID')
    FieldDefs = <
      item
        Name = 'ID'
        DataType = ftInteger
      end
      item
        Name = 'AMOUNT'
        DataType = ftFloat
      end>
    Left = 192
    Top = 16
    object Query2ID: TIntegerField
      FieldName = 'ID'
    end
    object Query2AMOUNT: TFloatField
      FieldName = 'AMOUNT'
      DisplayLabel = 'Amount'
    end
  end
  object DBGrid1: TDBGrid
    Left = 8
    Top = 64
    Width = 320
    Height = 120
    DataSource = DataSource1
  end
  object Label1: TLabel
    Left = 8
    Top = 196
    Width = 40
    Height = 13
    Caption = 'Name'
  end
  object DBEdit1: TDBEdit
    Left = 8
    Top = 212
    Width = 121
    Height = 21
    DataSource = DataSource1
    DataField = 'NAME'
  end
end
