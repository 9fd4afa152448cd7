unit PanelB;

interface

uses
  Classes, Forms, DB, DBTables;

type
  TPanelFormB = class(TForm)
    QueryB: TQuery;
  end;

implementation

{$R *.dfm}

end.
