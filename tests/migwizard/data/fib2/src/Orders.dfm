object OrdersModule: TOrdersModule
  OldCreateOrder = False
  Height = 150
  Width = 215
  object Db: TpFIBDatabase
    DBName = 'shop.example.com:/srv/shop.fdb'
    DBParams.Strings = (
      'user_name=SHOP'
      'lc_ctype=UTF8')
    DefaultTransaction = WriteTr
    SQLDialect = 3
    Timeout = 0
    DesignDBOptions = []
    Left = 16
    Top = 16
  end
  object WriteTr: TpFIBTransaction
    DefaultDatabase = Db
    TRParams.Strings = (
      'write'
      'nowait'
      'rec_version'
      'read_committed')
    TPBMode = tpbDefault
    Left = 64
    Top = 16
  end
  object SnapTr: TpFIBTransaction
    DefaultDatabase = Db
    TPBMode = tpbDefault
    Left = 112
    Top = 16
  end
  object Orders: TpFIBDataSet
    SelectSQL.Strings = (
      'select ID, CUSTOMER, TOTAL from ORDERS')
    Transaction = WriteTr
    Database = Db
    AutoUpdateOptions.KeyFields = 'ID'
    AutoUpdateOptions.GeneratorName = 'GEN_ORDERS'
    AutoUpdateOptions.WhenGetGenID = wgOnNewRecord
    DefaultFormats.DateTimeDisplayFormat = 'dd.mm.yyyy hh:nn'
    Description = 'Orders of the shop'
    poAskRecordCount = True
    poSetRequiredFields = True
    poTrimCharFields = True
    poImportDefaultValues = False
    poKeepSorting = True
    oFetchAll = True
    Left = 16
    Top = 64
  end
  object Lines: TpFIBDataSet
    SelectSQL.Strings = (
      'select ID, ORDER_ID, ITEM from ORDER_LINES where ORDER_ID = :ID')
    Transaction = WriteTr
    Database = Db
    AutoUpdateOptions.KeyFields = 'ID'
    AutoUpdateOptions.GeneratorName = 'GEN_LINES'
    AutoUpdateOptions.GeneratorStep = 1
    DetailConditions = [dcForceOpen, dcWaitEndMasterScroll]
    Left = 112
    Top = 64
  end
  object MarkSeen: TpFIBQuery
    Transaction = WriteTr
    Database = Db
    SQL.Strings = (
      'update ORDERS set SEEN = 1 where ID = :ID')
    qoAutoCommit = True
    qoTrimCharFields = True
    Left = 64
    Top = 64
  end
end
