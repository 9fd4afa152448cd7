object DataMod: TDataMod
  OldCreateOrder = False
  Height = 200
  Width = 300
  object MainDb: TDatabase
    DatabaseName = 'SALES'
    DriverName = 'INTRBASE'
    LoginPrompt = False
    Params.Strings = (
      'SERVER NAME=db.example.com:/data/sales.gdb'
      'USER NAME=CLERK')
    SessionName = 'Default'
    Left = 16
    Top = 16
  end
  object ArchiveDb: TDatabase
    AliasName = 'ARCHIVE'
    DatabaseName = 'ARCH'
    LoginPrompt = False
    SessionName = 'Default'
    Left = 64
    Top = 16
  end
  object Customers: TTable
    Active = True
    DatabaseName = 'SALES'
    IndexFieldNames = 'NAME;CITY'
    TableName = 'CUSTOMERS'
    Left = 16
    Top = 64
  end
  object CustomerSource: TDataSource
    DataSet = Customers
    Left = 64
    Top = 64
  end
  object Orders: TTable
    DatabaseName = 'SALES'
    IndexFieldNames = 'CUSTOMER_ID'
    MasterFields = 'ID'
    MasterSource = CustomerSource
    TableName = 'ORDERS'
    Left = 112
    Top = 64
  end
  object Products: TTable
    DatabaseName = 'SALES'
    IndexDefs = <
      item
        Name = 'BYNAME'
        Fields = 'NAME'
      end
      item
        Name = 'BYPRICE'
        Fields = 'PRICE;NAME'
        Options = [ixDescending]
      end>
    IndexName = 'BYPRICE'
    TableName = 'PRODUCTS'
    StoreDefs = True
    Left = 16
    Top = 160
  end
  object OrderLines: TTable
    DatabaseName = 'SALES'
    IndexName = 'BYORDER'
    MasterFields = 'ID'
    MasterSource = CustomerSource
    TableName = 'ORDER_LINES'
    Left = 64
    Top = 160
  end
  object Invoices: TTable
    DatabaseName = 'SALES'
    IndexFieldNames = 'CUSTOMER_ID;ISSUED_AT'
    MasterFields = 'ID'
    MasterSource = CustomerSource
    TableName = 'INVOICES'
    Left = 112
    Top = 160
  end
  object Payments: TTable
    DatabaseName = 'SALES'
    IndexDefs = <
      item
        Name = 'BYCUSTOMER'
        Fields = 'CUSTOMER_ID;PAID_AT'
        DescFields = 'PAID_AT'
      end>
    IndexName = 'BYCUSTOMER'
    MasterFields = 'ID'
    MasterSource = CustomerSource
    TableName = 'PAYMENTS'
    StoreDefs = True
    Left = 160
    Top = 160
  end
  object Legacy: TTable
    Active = True
    DatabaseName = 'C:\Legacy\Tables'
    TableName = 'stock.db'
    Left = 160
    Top = 64
  end
  object Prices: TQuery
    DatabaseName = 'ARCH'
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
  end
end
