unit PanelB;

interface

uses
  Classes, Forms, DB, DBTables;

type
  TPanelFormB = class(TForm)
    DatabaseB: TDatabase;
    QueryB: TQuery;
  end;

implementation

{$R *.dfm}

end.
