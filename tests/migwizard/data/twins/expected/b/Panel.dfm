object PanelFormB: TPanelFormB
  Caption = 'Panel B'
  object QueryB: TJexQuery
    SQL.Strings = (
            'select * from TABLE_B')
    Left = 8
    Top = 8
    AutoCommit = True
  end
end
