unit Browse;

interface

uses
  SysUtils, Classes, Controls, Forms, DB, FIBDatabase, pFIBDatabase, FIBDataSet,
  pFIBDataSet, FIBQuery, pFIBQuery;

type
  TBrowseForm = class(TForm)
    Database: TpFIBDatabase;
    ReadTransaction: TpFIBTransaction;
    WriteTransaction: TpFIBTransaction;
    Customers: TpFIBDataSet;
    Touch: TpFIBQuery;
    CustomersSource: TDataSource;
  end;

var
  BrowseForm: TBrowseForm;

implementation

{$R *.dfm}

end.
