inherited CustomersVipForm: TCustomersVipForm
  Caption = 'Customers (VIP)'
  inline EdAddr: TContFrame
    Left = 8
    Top = 200
  end
  object VipQuery: TJexQuery
    Connection = LookData.LookConn
    MasterSource = EdAddr.Addr.AddrSource
    Left = 112
    Top = 16
  end
end
