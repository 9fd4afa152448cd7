object BrowseForm: TBrowseForm
  Left = 10
  Top = 10
  Caption = 'Browse'
  ClientHeight = 300
  ClientWidth = 400
  PixelsPerInch = 96
  TextHeight = 13
  object Database: TpFIBDatabase
    DBName = 'db.example.com:/data/crm.fdb'
    DBParams.Strings = (
      'user_name=SYSDBA'
      'password=O''Brien'#39's'
      'lc_ctype=WIN1252'
      'sql_role_name=CLERK')
    DefaultTransaction = ReadTransaction
    DefaultUpdateTransaction = WriteTransaction
    SQLDialect = 3
    Timeout = 0
    UseLoginPrompt = False
    LibraryName = 'fbclient.dll'
    Left = 16
    Top = 16
  end
  object ReadTransaction: TpFIBTransaction
    DefaultDatabase = Database
    TimeoutAction = TARollback
    TPBMode = tpbReadCommitted
    Left = 64
    Top = 16
  end
  object WriteTransaction: TpFIBTransaction
    DefaultDatabase = Database
    TimeoutAction = TACommit
    TPBMode = tpbConsistency
    Left = 112
    Top = 16
  end
  object Customers: TpFIBDataSet
    UpdateSQL.Strings = (
      'update CUSTOMERS set NAME = :NAME where ID = :OLD_ID')
    DeleteSQL.Strings = (
      'delete from CUSTOMERS where ID = :OLD_ID')
    InsertSQL.Strings = (
      'insert into CUSTOMERS (ID, NAME) values (:ID, :NAME)')
    RefreshSQL.Strings = (
      'select ID, NAME from CUSTOMERS where ID = :OLD_ID')
    SelectSQL.Strings = (
      'select ID, NAME from CUSTOMERS')
    AutoUpdateOptions.UpdateTableName = 'CUSTOMERS'
    AutoUpdateOptions.KeyFields = 'ID'
    AutoUpdateOptions.GeneratorName = 'GEN_CUSTOMERS'
    AutoUpdateOptions.GeneratorStep = 1
    AutoUpdateOptions.WhenGetGenID = wgBeforePost
    Transaction = ReadTransaction
    Database = Database
    UpdateTransaction = WriteTransaction
    Conditions = <>
    Options = [poImportDefaultValues, poSetRequiredFields, poAskRecordCount]
    Left = 16
    Top = 64
    object CustomersID: TFIBIntegerField
      FieldName = 'ID'
    end
  end
  object Touch: TpFIBQuery
    Options = [qoAutoCommit]
    Transaction = WriteTransaction
    Database = Database
    SQL.Strings = (
      'update CUSTOMERS set SEEN = current_timestamp')
    Left = 64
    Top = 64
  end
  object CustomersSource: TDataSource
    DataSet = Customers
    Left = 112
    Top = 64
  end
end
