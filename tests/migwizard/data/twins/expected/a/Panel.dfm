object PanelFormA: TPanelFormA
  Caption = 'Panel A'
  object QueryA: TJexQuery
    SQL.Strings = (
            'select * from TABLE_A')
    Left = 8
    Top = 8
    AutoCommit = True
  end
end
