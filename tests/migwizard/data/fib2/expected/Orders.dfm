object OrdersModule: TOrdersModule
  OldCreateOrder = False
  Height = 150
  Width = 215
  object Db: TJexConnection
    Database = 'shop.example.com:/srv/shop.fdb'
    Username = 'SHOP'
    Options.Charset = 'UTF8'
    DefaultTransaction = WriteTr
    SQLDialect = 3
    Left = 16
    Top = 16
  end
  object WriteTr: TJexTransaction
    DefaultConnection = Db
    IsolationLevel = iblCustom
    Params.Strings = (
            'write'
            'nowait'
            'rec_version'
            'read_committed')
    Left = 64
    Top = 16
  end
  object SnapTr: TJexTransaction
    DefaultConnection = Db
    IsolationLevel = iblSnapshot
    Left = 112
    Top = 16
  end
  object Orders: TJexQuery
    SQL.Strings = (
            'select ID, CUSTOMER, TOTAL from ORDERS')
    Transaction = WriteTr
    Connection = Db
    KeyFields = 'ID'
    KeyGenerator = 'GEN_ORDERS'
    GeneratorMode = gmInsert
    Options.QueryRecCount = True
    Options.RequiredFields = True
    Options.TrimFixedChar = True
    Options.DefaultValues = False
    FetchAll = True
    Left = 16
    Top = 64
  end
  object Lines: TJexQuery
    SQL.Strings = (
            'select ID, ORDER_ID, ITEM from ORDER_LINES where ORDER_ID = :ID')
    Transaction = WriteTr
    Connection = Db
    KeyFields = 'ID'
    Left = 112
    Top = 64
  end
  object MarkSeen: TJexSQL
    Transaction = WriteTr
    Connection = Db
    SQL.Strings = (
            'update ORDERS set SEEN = 1 where ID = :ID')
    AutoCommit = True
    Left = 64
    Top = 64
  end
end
