unit Child;

interface

uses
  SysUtils, Classes, Controls, Forms, DB, DBTables, DBAccess, Jex, MemDS, JexError, Base;

type
  TChildForm = class(TBaseForm)
    Extra: TJexQuery;
  end;

implementation

{$R *.dfm}

end.
