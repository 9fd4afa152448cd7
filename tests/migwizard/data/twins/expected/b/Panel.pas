unit PanelB;

interface

uses
  Classes, Forms, DB, DBTables, DBAccess, Jex, MemDS, JexError;

type
  TPanelFormB = class(TForm)
    DatabaseB: TJexConnection;
    Transaction: TJexTransaction;
    QueryB: TJexQuery;
  end;

implementation

{$R *.dfm}

end.
