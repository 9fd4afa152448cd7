object CustomersForm: TCustomersForm
  Left = 0
  Top = 0
  Caption = 'Kunden – Übersicht'
  ClientHeight = 320
  ClientWidth = 480
  PixelsPerInch = 96
  TextHeight = 13
  object Grid: TDBGrid
    Left = 0
    Top = 0
    Width = 480
    Height = 320
    Align = alClient
    DataSource = CustomersSource
    TabOrder = 0
  end
  object Customers: TIBDataSet
    Database = DM.IBDatabase1
    Transaction = DM.IBTransaction1
    SelectSQL.Strings = (
      'select ID, NAME, REGION from CUSTOMERS')
    ModifySQL.Strings = (
      'update CUSTOMERS set NAME = :NAME where ID = :OLD_ID')
    DeleteSQL.Strings = (
      'delete from CUSTOMERS where ID = :OLD_ID')
    BufferChunks = 1000
    UpdateRecordTypes = [cusUnmodified, cusModified, cusInserted]
    GeneratorField.Field = 'ID'
    GeneratorField.Generator = 'GEN_CUSTOMERS'
    Left = 24
    Top = 24
  end
  object Orders: TIBQuery
    Database = DM.IBDatabase1
    Transaction = DM.IBTransaction1
    DataSource = CustomersSource
    SQL.Strings = (
      'select * from ORDERS where CUSTOMER_ID = :ID'
      'and STATUS <> ''storniert – ß''')
    UniDirectional = True
    GeneratorField.Field = 'ID'
    GeneratorField.Generator = 'GEN_ORDERS'
    GeneratorField.IncrementBy = 10
    GeneratorField.ApplyEvent = gamOnServer
    Left = 64
    Top = 24
  end
  object Regions: TIBTable
    Database = DM.IBDatabase1
    TableName = 'REGIONS'
    IndexFieldNames = 'CODE'
    Left = 104
    Top = 24
  end
  object Cities: TIBTable
    Database = DM.IBDatabase1
    TableName = 'CITIES'
    IndexDefs = <
      item
        Name = 'CITIES_BY_NAME'
        Fields = 'NAME'
        Options = [ixCaseInsensitive]
      end>
    IndexName = 'CITIES_BY_NAME'
    StoreDefs = True
    Left = 184
    Top = 24
  end
  object Visits: TIBTable
    Database = DM.IBDatabase1
    TableName = 'VISITS'
    IndexFieldNames = 'CUSTOMER_ID;VISITED_AT'
    MasterFields = 'ID'
    MasterSource = CustomersSource
    Left = 264
    Top = 24
  end
  object Contacts: TIBTable
    Database = DM.IBDatabase1
    TableName = 'CONTACTS'
    IndexDefs = <
      item
        Name = 'CONTACTS_BY_CUSTOMER'
        Fields = 'CUSTOMER_ID;NAME'
      end>
    IndexName = 'CONTACTS_BY_CUSTOMER'
    MasterFields = 'ID'
    MasterSource = CustomersSource
    StoreDefs = True
    Left = 304
    Top = 24
  end
  object Payments: TIBDataSet
    Database = DM.IBDatabase1
    Transaction = DM.IBTransaction1
    SelectSQL.Strings = (
      'select ID, AMOUNT from PAYMENTS')
    GeneratorField.Field = 'ID'
    GeneratorField.Generator = 'GEN_PAYMENTS'
    GeneratorField.IncrementBy = 2
    GeneratorField.ApplyEvent = gamOnPost
    Left = 224
    Top = 24
  end
  object CustomersSource: TDataSource
    DataSet = Customers
    Left = 144
    Top = 24
  end
end
