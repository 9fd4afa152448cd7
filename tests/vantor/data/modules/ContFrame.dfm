object ContFrame: TContFrame
  Width = 400
  Height = 160
  object ContQuery: TJexQuery
    Connection = CoreData.CoreConn
    MasterSource = Addr.AddrSource
    Left = 340
    Top = 8
    FieldDefs = <
      item
        Name = 'CONT_ID'
        DataType = ftInteger
      end
      item
        Name = 'PHONE'
        DataType = ftString
        Size = 30
      end>
    object ContQueryCONT_ID: TIntegerField
      FieldName = 'CONT_ID'
    end
    object ContQueryPHONE: TStringField
      FieldName = 'PHONE'
      Size = 30
    end
  end
  inline Addr: TAddrFrame
    Left = 8
    Top = 40
  end
end
