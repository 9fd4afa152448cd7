unit PanelA;

interface

uses
  Classes, Forms, DB, DBTables, DBAccess, Jex, MemDS, JexError;

type
  TPanelFormA = class(TForm)
    DatabaseA: TJexConnection;
    Transaction: TJexTransaction;
    QueryA: TJexQuery;
  end;

implementation

{$R *.dfm}

end.
