object BrowseForm: TBrowseForm
  Left = 10
  Top = 10
  Caption = 'Browse'
  ClientHeight = 300
  ClientWidth = 400
  PixelsPerInch = 96
  TextHeight = 13
  object Database: TJexConnection
    Database = 'db.example.com:/data/crm.fdb'
    Username = 'SYSDBA'
    Password = 'O''Brien''s'
    Options.Charset = 'WIN1252'
    Options.Role = 'CLERK'
    DefaultTransaction = ReadTransaction
    SQLDialect = 3
    LoginPrompt = False
    ClientLibrary = 'fbclient.dll'
    Left = 16
    Top = 16
  end
  object ReadTransaction: TJexTransaction
    DefaultConnection = Database
    DefaultCloseAction = TARollback
    IsolationLevel = iblReadCommitted
    Left = 64
    Top = 16
  end
  object WriteTransaction: TJexTransaction
    DefaultConnection = Database
    DefaultCloseAction = TACommit
    Left = 112
    Top = 16
  end
  object Customers: TJexQuery
    SQLUpdate.Strings = (
            'update CUSTOMERS set NAME = :NAME where ID = :OLD_ID')
    SQLDelete.Strings = (
            'delete from CUSTOMERS where ID = :OLD_ID')
    SQLInsert.Strings = (
            'insert into CUSTOMERS (ID, NAME) values (:ID, :NAME)')
    SQLRefresh.Strings = (
            'select ID, NAME from CUSTOMERS where ID = :OLD_ID')
    SQL.Strings = (
            'select ID, NAME from CUSTOMERS')
    UpdatingTable = 'CUSTOMERS'
    KeyFields = 'ID'
    KeyGenerator = 'GEN_CUSTOMERS'
    GeneratorMode = gmPost
    GeneratorStep = 1
    Transaction = ReadTransaction
    Connection = Database
    UpdateTransaction = WriteTransaction
    Macros = <>
    Options.DefaultValues = True
    Options.RequiredFields = True
    Options.QueryRecCount = True
    Left = 16
    Top = 64
    object CustomersID: TFIBIntegerField
      FieldName = 'ID'
    end
  end
  object Touch: TJexSQL
    AutoCommit = True
    Transaction = WriteTransaction
    Connection = Database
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
