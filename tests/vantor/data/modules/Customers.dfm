object CustomersForm: TCustomersForm
  Caption = 'Customers'
  ClientWidth = 600
  ClientHeight = 400
  object CustLocal: TJexQuery
    Connection = LookData.LookConn
    Left = 16
    Top = 16
  end
  object CustPanel: TPanel
    Left = 8
    Top = 60
    Width = 580
    Height = 300
  end
  object CustEdit: TDBEdit
    Left = 424
    Top = 20
  end
end
