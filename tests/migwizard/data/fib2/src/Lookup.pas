unit Lookup;

interface

uses
  SysUtils, Classes, Controls, Forms, DB, FIBDataSet, pFIBDataSet;

type
  TLookupFrame = class(TFrame)
    Customers: TpFIBDataSet;
    CustomersSource: TDataSource;
  end;

implementation

{$R *.dfm}

end.
