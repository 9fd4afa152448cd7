object PanelFormB: TPanelFormB
  Caption = 'Panel B'
  object QueryB: TQuery
    SQL.Strings = (
      'select * from TABLE_B')
    Left = 8
    Top = 8
  end
end
