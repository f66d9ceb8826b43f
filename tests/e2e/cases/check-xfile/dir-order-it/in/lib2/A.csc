CSC A VERSION 2
  PURPOSE "second folder"
END
