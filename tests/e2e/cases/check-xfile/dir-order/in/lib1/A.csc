CSC A VERSION 3
  PURPOSE "first folder"
END
