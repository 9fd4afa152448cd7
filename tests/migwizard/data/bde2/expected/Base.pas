unit Base;

interface

uses
  SysUtils, Classes, Controls, Forms, DB, DBTables, DBAccess, Jex, MemDS, JexError;

type
  TBaseForm = class(TForm)
    Query1: TJexQuery;
  end;

implementation

{$R *.dfm}

end.
