object LookupFrame: TLookupFrame
  Left = 0
  Top = 0
  Width = 320
  Height = 240
  TabOrder = 0
  object Customers: TJexQuery
    SQL.Strings = (
            'select ID, NAME from CUSTOMERS order by NAME')
    Options.TrimFixedChar = True
    FetchAll = True
    Left = 16
    Top = 16
  end
  object CustomersSource: TDataSource
    DataSet = Customers
    Left = 64
    Top = 16
  end
end
