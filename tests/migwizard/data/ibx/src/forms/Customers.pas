unit Customers;

interface

uses
  SysUtils, Classes, Controls, Forms, DB, IBDatabase, IBCustomDataSet, IBQuery, IBTable,
  Grids, DBGrids;

type
  TCustomersForm = class(TForm)
    Customers: TIBDataSet;
    Orders: TIBQuery;
    Regions: TIBTable;
    Cities: TIBTable;
    Visits: TIBTable;
    Contacts: TIBTable;
    Payments: TIBDataSet;
    CustomersSource: TDataSource;
    Grid: TDBGrid;
  end;

var
  CustomersForm: TCustomersForm;

implementation

uses DataMod;

{$R *.dfm}

end.
