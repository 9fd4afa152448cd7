unit CustomersEx;

interface

type
  TCustomersExForm = class(TCustomersForm)
  end;

implementation

{$R *.dfm}

end.
