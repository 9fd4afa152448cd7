object AddrFrame: TAddrFrame
  Width = 320
  Height = 90
  object Street: TEdit
    Left = 8
    Top = 8
    Text = 'street'
  end
  object AddrQuery: TJexQuery
    Connection = CoreData.CoreConn
    Left = 200
    Top = 8
    FieldDefs = <
      item
        Name = 'CUST_ID'
        DataType = ftInteger
      end
      item
        Name = 'STREET'
        DataType = ftString
        Size = 60
      end>
  end
  object AddrSource: TJexDataSource
    DataSet = AddrQuery
    Left = 240
    Top = 8
  end
end
