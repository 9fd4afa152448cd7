object DataMod: TDataMod
  OldCreateOrder = False
  Height = 200
  Width = 300
  object MainDb: TJexConnection
    LoginPrompt = False
    Username = 'CLERK'
    Server = 'db.example.com'
    Database = '/data/sales.gdb'
    Left = 16
    Top = 16
  end
  object ArchiveDb: TJexConnection
    Database = 'ARCHIVE'
    LoginPrompt = False
    Left = 64
    Top = 16
  end
  object Customers: TJexTable
    Active = True
    Connection = DataMod.MainDb
    IndexFieldNames = 'NAME;CITY'
    TableName = 'CUSTOMERS'
    Left = 16
    Top = 64
    AutoCommit = True
  end
  object CustomerSource: TDataSource
    DataSet = Customers
    Left = 64
    Top = 64
  end
  object Orders: TJexTable
    Connection = DataMod.MainDb
    IndexFieldNames = 'CUSTOMER_ID'
    MasterFields = 'ID'
    MasterSource = CustomerSource
    TableName = 'ORDERS'
    Left = 112
    Top = 64
    AutoCommit = True
    DetailFields = 'CUSTOMER_ID'
  end
  object Products: TJexTable
    Connection = DataMod.MainDb
    TableName = 'PRODUCTS'
    Left = 16
    Top = 160
    AutoCommit = True
    IndexFieldNames = 'PRICE DESC;NAME DESC'
  end
  object OrderLines: TJexTable
    Connection = DataMod.MainDb
    MasterFields = 'ID'
    MasterSource = CustomerSource
    TableName = 'ORDER_LINES'
    Left = 64
    Top = 160
    AutoCommit = True
  end
  object Invoices: TJexTable
    Connection = DataMod.MainDb
    IndexFieldNames = 'CUSTOMER_ID;ISSUED_AT'
    MasterFields = 'ID'
    MasterSource = CustomerSource
    TableName = 'INVOICES'
    Left = 112
    Top = 160
    AutoCommit = True
    DetailFields = 'CUSTOMER_ID'
  end
  object Payments: TJexTable
    Connection = DataMod.MainDb
    MasterFields = 'ID'
    MasterSource = CustomerSource
    TableName = 'PAYMENTS'
    Left = 160
    Top = 160
    AutoCommit = True
    IndexFieldNames = 'CUSTOMER_ID;PAID_AT DESC'
    DetailFields = 'CUSTOMER_ID'
  end
  object Legacy: TJexTable
    TableName = 'stock.db'
    Left = 160
    Top = 64
    AutoCommit = True
  end
  object Prices: TJexQuery
    Connection = DataMod.ArchiveDb
    SQL.Strings = (
            'select * from PRICES where VALID_FROM >= :FROM and PRICE < :LIMIT')
    Left = 16
    Top = 112
    ParamData = <
            item
              DataType = ftDateTime
              Name = 'FROM'
              ParamType = ptInput
              Value = 45000.5d
            end
            item
              DataType = ftCurrency
              Name = 'LIMIT'
              ParamType = ptInput
              Value = 12.5c
            end
            item
              DataType = ftFloat
              Name = 'RATE'
              ParamType = ptInput
              Value = 1.5s
            end>
    AutoCommit = True
  end
end
