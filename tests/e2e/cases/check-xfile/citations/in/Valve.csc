CSC Valve VERSION 1
  PURPOSE "Opens and closes"
END
