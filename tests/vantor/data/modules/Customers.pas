unit Customers;

interface

type
  TCustomersForm = class(TForm)
  end;

implementation

{$R *.dfm}

end.
