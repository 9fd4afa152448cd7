object LookData: TLookData
  Width = 240
  Height = 160
  object LookConn: TJexConnection
    Left = 24
    Top = 16
  end
  object LookQuery: TJexQuery
    Connection = LookConn
    Left = 96
    Top = 16
  end
end
