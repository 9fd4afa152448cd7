object DM: TDM
  OldCreateOrder = False
  Height = 200
  Width = 300
  object IBDatabase1: TJexConnection
    Database = 'localhost:/data/crm.fdb'
    Username = 'SYSDBA'
    Password = 'it''s#secret'
    Options.Charset = 'UTF8'
    Options.Role = 'MANAGER'
    LoginPrompt = False
    DefaultTransaction = IBTransaction1
    SQLDialect = 3
    Left = 24
    Top = 16
  end
  object IBTransaction1: TJexTransaction
    DefaultConnection = IBDatabase1
    DefaultCloseAction = TACommitRetaining
    Params.Strings = (
            'read_committed'
            'rec_version'
            'nowait')
    Left = 96
    Top = 16
  end
  object CountSQL: TJexSQL
    Connection = IBDatabase1
    SQL.Strings = (
            'select count(*) from CUSTOMERS')
    Transaction = IBTransaction1
    Left = 24
    Top = 72
    AutoCommit = True
  end
  object UpgradeScript: TJexScript
    Connection = IBDatabase1
    Transaction = IBTransaction1
    Delimiter = '^'
    SQL.Strings = (
            'create table LOG_ENTRIES (ID integer)^')
    Left = 96
    Top = 72
    AutoCommit = True
  end
end
