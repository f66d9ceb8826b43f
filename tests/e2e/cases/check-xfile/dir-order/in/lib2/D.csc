CSC D VERSION 4
  PURPOSE "second folder"
END
