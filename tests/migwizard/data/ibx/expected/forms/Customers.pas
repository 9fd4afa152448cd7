unit Customers;

interface

uses
  SysUtils, Classes, Controls, Forms, DB, IBDatabase, DBAccess, Jex, JexScript, MemDS, JexError, IBCustomDataSet, IBQuery, IBTable,
  Grids, DBGrids;

type
  TCustomersForm = class(TForm)
    Customers: TJexQuery;
    Orders: TJexQuery;
    Regions: TJexTable;
    Cities: TJexTable;
    Visits: TJexTable;
    Contacts: TJexTable;
    Payments: TJexQuery;
    CustomersSource: TDataSource;
    Grid: TDBGrid;
  end;

var
  CustomersForm: TCustomersForm;

implementation

uses DataMod;

{$R *.dfm}

end.
