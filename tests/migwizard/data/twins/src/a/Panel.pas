unit PanelA;

interface

uses
  Classes, Forms, DB, DBTables;

type
  TPanelFormA = class(TForm)
    DatabaseA: TDatabase;
    QueryA: TQuery;
  end;

implementation

{$R *.dfm}

end.
