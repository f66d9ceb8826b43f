-- bell , escape , delete , form feed , backspace , unit 
-- quote " backslash \ solidus / tab	here, accents è €
loose "text"	with a tab and \ before the block
CSC Pump VERSION 1
  PURPOSE "Moves water	and \ more"
END
