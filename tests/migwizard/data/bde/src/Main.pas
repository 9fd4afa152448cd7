unit Main;

interface

uses
  Windows, SysUtils, Classes, Controls, Forms, DB, DBTables, Grids, DBGrids;

type
  TMainForm = class(TForm)
    Database1: TDatabase;
    Query1: TQuery;
    DataSource1: TDataSource;
    DBGrid1: TDBGrid;
    procedure FormCreate(Sender: TObject);
  private
    { Runs a TQuery against the sales database }
    function CountRows(Q: TQuery): Integer;
  end;

var
  MainForm: TMainForm;

implementation

{$R *.dfm}

const
  SCaption = 'Verkäufe'; { sales, in the shop's own code page }
  SQueryClass = 'TQuery'; // the class name in a string stays as it is

procedure TMainForm.FormCreate(Sender: TObject);
begin
  try
    Database1.Connected := True;
    Query1.Open;
  except
    on E: EDBEngineError do
      ShowMessage('Cannot open TDatabase ' + Database1.DatabaseName + ': ' + E.Message);
  end;
end;

(* An old-style comment with an apostrophe: it's about TQuery *)
function TMainForm.CountRows(Q: TQuery): Integer;
begin
  Q.Open;
  Result := Q.RecordCount;
end;

end.
