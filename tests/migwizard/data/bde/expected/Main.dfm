object MainForm: TMainForm
  Left = 192
  Top = 107
  Width = 640
  Height = 480
  Caption = 'Sales'
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object DBGrid1: TDBGrid
    Left = 8
    Top = 8
    Width = 617
    Height = 433
    DataSource = DataSource1
    TabOrder = 0
  end
  object Database1: TJexConnection
    LoginPrompt = False
    Username = 'SYSDBA'
    Password = 'mast''er#key'
    Server = 'db.example.com'
    Database = '/data/sales.fdb'
    Left = 24
    Top = 16
  end
  object Query1: TJexQuery
    Connection = MainForm.Database1
    SQL.Strings = (
            'select ID, NAME, TOTAL'
            'from SALES'
            'where NAME <> '#39'x'#39)
    Left = 64
    Top = 16
    AutoCommit = True
    object Query1ID: TIntegerField
      FieldName = 'ID'
    end
    object Query1NAME: TStringField
      FieldName = 'NAME'
      Size = 40
    end
  end
  object DataSource1: TDataSource
    DataSet = Query1
    Left = 104
    Top = 16
  end
end
