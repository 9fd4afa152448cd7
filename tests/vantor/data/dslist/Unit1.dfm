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
    Left = 88
    Top = 16
  end
  object Query2: TJexQuery
    Connection = Conn1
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
end
