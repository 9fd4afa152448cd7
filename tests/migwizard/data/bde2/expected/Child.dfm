inherited ChildForm: TChildForm
  Caption = 'Child'
  inherited Query1: TJexQuery
    Connection = DataMod.ArchiveDb
    SQL.Strings = (
            'select * from CUSTOMERS where ACTIVE = 1')
  end
  object Extra: TJexQuery [1]
    Connection = DataMod.MainDb
    SQL.Strings = (
            'select 1 from RDB$DATABASE')
    Left = 48
    Top = 8
    ParamData = <
            item [0]
              DataType = ftInteger
              Name = 'N'
              ParamType = ptInput
            end>
    AutoCommit = True
  end
end
