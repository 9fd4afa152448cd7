object DM: TDM
  OldCreateOrder = False
  Height = 200
  Width = 300
  object IBDatabase1: TIBDatabase
    DatabaseName = 'localhost:/data/crm.fdb'
    Params.Strings = (
      'user_name=SYSDBA'
      'password=it''s'#35'secret'
      'lc_ctype=UTF8'
      'sql_role_name=' +
        'MANAGER')
    LoginPrompt = False
    DefaultTransaction = IBTransaction1
    SQLDialect = 3
    TraceFlags = []
    Left = 24
    Top = 16
  end
  object IBTransaction1: TIBTransaction
    DefaultDatabase = IBDatabase1
    DefaultAction = TACommitRetaining
    Params.Strings = (
      'read_committed'
      'rec_version'
      'nowait')
    Left = 96
    Top = 16
  end
  object CountSQL: TIBSQL
    Database = IBDatabase1
    SQL.Strings = (
      'select count(*) from CUSTOMERS')
    Transaction = IBTransaction1
    Left = 24
    Top = 72
  end
  object UpgradeScript: TIBScript
    Database = IBDatabase1
    Transaction = IBTransaction1
    Terminator = '^'
    Script.Strings = (
      'create table LOG_ENTRIES (ID integer)^')
    Left = 96
    Top = 72
  end
end
