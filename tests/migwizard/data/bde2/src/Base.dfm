object BaseForm: TBaseForm
  Left = 0
  Top = 0
  Caption = 'Base'
  object Query1: TQuery
    DatabaseName = 'SALES'
    SQL.Strings = (
      'select * from CUSTOMERS')
    Left = 8
    Top = 8
  end
end
