unit Child;

interface

uses
  SysUtils, Classes, Controls, Forms, DB, DBTables, Base;

type
  TChildForm = class(TBaseForm)
    Extra: TQuery;
  end;

implementation

{$R *.dfm}

end.
