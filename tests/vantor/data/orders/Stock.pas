unit Stock;

interface

type
  TStockForm = class(TForm)
  end;

implementation

{$R *.dfm}

end.
