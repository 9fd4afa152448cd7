object OrdersForm: TOrdersForm
  Caption = 'Orders'
  ClientWidth = 640
  ClientHeight = 420
  object OrdConn: TJexConnection
    Left = 16
    Top = 16
  end
  object OrdQuery: TJexQuery
    Connection = CoreData.CoreConn
    MasterSource = CoreData.CustSource
    MasterFields = 'ID'
    DetailFields = 'CUST_ID'
    Left = 64
    Top = 16
    FieldDefs = <
      item
        Name = 'ORD_ID'
        DataType = ftInteger
      end
      item
        Name = 'CUST_ID'
        DataType = ftInteger
      end>
    object OrdQueryORD_ID: TIntegerField
      FieldName = 'ORD_ID'
    end
  end
  object LineQuery: TJexQuery
    Connection = OrdConn
    MasterSource = WorkAddr.AddrSource
    Left = 112
    Top = 16
  end
  object OrdSource: TDataSource
    DataSet = OrdQuery
    Left = 160
    Top = 16
  end
  inline WorkAddr: TAddrFrame
    Left = 16
    Top = 300
  end
  object OrdGrid: TDBGrid
    Left = 16
    Top = 72
    Width = 400
    Height = 160
    DataSource = OrdSource
  end
end
