inherited CustomersExForm: TCustomersExForm
  Caption = 'Customers (more)'
  inherited CustLocal: TJexQuery
    Top = 24
  end
  object ExtraQuery: TJexQuery
    Connection = CoreData.CoreConn
    MasterSource = CoreData.CustSource
    Left = 64
    Top = 16
  end
end
