unit Base;

interface

uses
  SysUtils, Classes, Controls, Forms, DB, DBTables;

type
  TBaseForm = class(TForm)
    Query1: TQuery;
  end;

implementation

{$R *.dfm}

end.
