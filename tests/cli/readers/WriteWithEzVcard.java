// Writes cards as vCard 4.0 with ez-vcard (Debian's libez-vcard-java), as an application on it would: FN,
// N, TEL, EMAIL, ADR (the street), GENDER, and nothing for an empty field.
//
// Usage: java -cp ez-vcard.jar:vinnie.jar:. WriteWithEzVcard CARDS.tsv OUT.vcf
// CARDS.tsv: a card a line, name, address, phone, email, sex between tabs, with \\, \n, \r and \t escaped.
import ezvcard.Ezvcard;
import ezvcard.VCard;
import ezvcard.VCardVersion;
import ezvcard.property.Address;
import ezvcard.property.Gender;
import ezvcard.property.StructuredName;
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;

public class WriteWithEzVcard {
    static String unescape(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '\\' && i + 1 < text.length()) {
                char next = text.charAt(++i);
                out.append(next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next);
            } else {
                out.append(c);
            }
        }
        return out.toString();
    }

    public static void main(String[] args) throws Exception {
        List<VCard> cards = new ArrayList<>();
        for (String line : Files.readAllLines(new File(args[0]).toPath(), StandardCharsets.UTF_8)) {
            String[] f = line.split("\t", -1);
            String name = unescape(f[0]), address = unescape(f[1]), phone = unescape(f[2]),
                   email = unescape(f[3]), sex = unescape(f[4]);
            VCard card = new VCard();
            card.setFormattedName(name);
            StructuredName n = new StructuredName();
            n.setFamily(name);
            card.setStructuredName(n);
            if (!phone.isEmpty())
                card.addTelephoneNumber(phone);
            if (!email.isEmpty())
                card.addEmail(email);
            if (!address.isEmpty()) {
                Address adr = new Address();
                adr.setStreetAddress(address);
                card.addAddress(adr);
            }
            if (sex.equals("Male"))
                card.setGender(Gender.male());
            else if (sex.equals("Female"))
                card.setGender(Gender.female());
            cards.add(card);
        }
        Ezvcard.write(cards).version(VCardVersion.V4_0).go(new File(args[1]));
    }
}
