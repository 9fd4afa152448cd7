not a package, only its name counts here
