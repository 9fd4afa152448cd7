unit Orders;

interface

type
  TOrdersForm = class(TForm)
  end;

implementation

{$R *.dfm}

end.
