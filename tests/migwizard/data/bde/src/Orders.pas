unit Orders;

interface

uses
  SysUtils, Classes, Controls, Forms, DB, DBTables;

type
  TOrdersForm = class(TForm)
    Orders: TTable;
    Items: TQuery;
    ItemsSource: TDataSource;
    UpdateItems: TUpdateSQL;
  end;

var
  OrdersForm: TOrdersForm;

implementation

{$R *.DFM}

end.
