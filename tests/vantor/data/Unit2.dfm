inherited Form2: TForm2
  Caption = 'Customers and codes'
  inherited Query1: TJexQuery
    SQL.Strings = (
      'select ID, NAME, ADDR, PHONES from CUSTOMER'
      'where ID > 10')
  end
  object Query3: TJexQuery
    Connection = Conn1
    SQL.Strings = (
      'select CODE from CODES')
    FieldDefs = <
      item
        Name = 'CODE'
        DataType = ftString
        Size = 10
      end>
    Left = 248
    Top = 16
  end
end
