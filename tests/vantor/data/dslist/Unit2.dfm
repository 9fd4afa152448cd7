object Form2: TForm2
  Left = 0
  Top = 0
  Caption = 'Form2'
  ClientHeight = 300
  ClientWidth = 400
  object Conn2: TJexConnection
    Left = 24
    Top = 16
  end
  object Orders: TJexQuery
    Connection = Conn2
    Left = 88
    Top = 16
  end
end
